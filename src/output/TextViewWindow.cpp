/*
 * A modal dialog that shows one text as plain text in a form field and closes through its button
 * box.
 */
#include "TextViewWindow.h"
#include "ui_TextViewWindow.h"

#include <QDialogButtonBox>

TextViewWindow::TextViewWindow(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TextViewWindow>())
{
    ui->setupUi(this);
    // Both buttons reject, so exec and showText return QDialog::Rejected whichever one is used.
    connect(ui->closeButton, &QDialogButtonBox::accepted, this, &QDialog::reject);
    connect(ui->closeButton, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TextViewWindow::~TextViewWindow() = default;

int TextViewWindow::showText(const QString &text)
{
    setText(text);
    return exec();
}

void TextViewWindow::setText(const QString &text)
{
    // Plain text: a value that looks like markup is shown as it is.
    ui->dataText->setPlainText(text);
}

QString TextViewWindow::text() const
{
    return ui->dataText->toPlainText();
}
