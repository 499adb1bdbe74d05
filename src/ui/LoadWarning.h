#pragma once

#include <QWidget>

#include <memory>

namespace Ui
{
class LoadWarning;
}

// The "file loading is in progress" overlay a log tab lays over its table while the
// first page of a log is being indexed. A plain child widget; the tab places it.
class LoadWarning : public QWidget
{
    Q_OBJECT

public:
    explicit LoadWarning(QWidget *parent = nullptr);
    ~LoadWarning() override;

private:
    std::unique_ptr<Ui::LoadWarning> ui;
};
