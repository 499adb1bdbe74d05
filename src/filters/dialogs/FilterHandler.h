#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui
{
class FilterHandler;
}

// Asks for the name under which a filter is saved and reports it through saveFilter().
// Stores nothing itself; the filter window owns one hidden instance.
class FilterHandler : public QDialog
{
    Q_OBJECT
public:
    explicit FilterHandler(QWidget *parent = nullptr);
    ~FilterHandler() override;

    // Puts the proposed name into the name field.
    void setFilterName(const QString &name);

Q_SIGNALS:
    void saveFilter(const QString &name);

private Q_SLOTS:
    void on_buttonBox_accepted();
    void on_filterName_textChanged();

private:
    std::unique_ptr<Ui::FilterHandler> ui;
};
