/*
 * Holds the keyword search's case and whole-word options as two check boxes and relays every
 * toggle as changed.
 */
#include "SearchParametersEditor.h"
#include "ui_SearchParametersEditor.h"

SearchParametersEditor::SearchParametersEditor(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SearchParametersEditor>())
{
    ui->setupUi(this);
    // toggled fires only on a real change, so setting an option to its present state emits
    // nothing.
    connect(ui->registerCheckBox, &QCheckBox::toggled, this, &SearchParametersEditor::changed);
    connect(ui->wholewordCheckBox, &QCheckBox::toggled, this, &SearchParametersEditor::changed);
}

SearchParametersEditor::~SearchParametersEditor() = default;

void SearchParametersEditor::setCaseSensitive(bool on)
{
    ui->registerCheckBox->setChecked(on);
}

void SearchParametersEditor::setWholeWord(bool on)
{
    ui->wholewordCheckBox->setChecked(on);
}

bool SearchParametersEditor::isCaseSensitive() const
{
    // Only a full check counts; a partially checked box reads as off.
    return ui->registerCheckBox->checkState() == Qt::Checked;
}

bool SearchParametersEditor::isWholeWord() const
{
    return ui->wholewordCheckBox->checkState() == Qt::Checked;
}
