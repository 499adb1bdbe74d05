#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui
{
class TextViewWindow;
}

// A read-only view of one long text, such as a value of the event details.
class TextViewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TextViewWindow(QWidget *parent = nullptr);
    ~TextViewWindow() override;

    // Shows text as plain text and runs the dialog modally; returns when it is closed.
    int showText(const QString &text);
    // Only puts the text in place (what showText does before it runs the dialog).
    void setText(const QString &text);
    QString text() const;

private:
    std::unique_ptr<Ui::TextViewWindow> ui;
};
