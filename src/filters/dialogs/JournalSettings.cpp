#include "JournalSettings.h"
#include "ui_JournalSettings.h"

#include "ConfigHandler.h"
#include "SystemPaths.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>

#include <algorithm>

namespace
{
// The path field shows at least this many average characters, and grows with its text up
// to the upper bound; a longer path scrolls within the field.
constexpr int pathFieldMinimumCharacters = 40;
constexpr int pathFieldMaximumCharacters = 90;
// QLineEdit's size hint is this many 'x' wide plus its frame and margins.
constexpr int lineEditHintCharacters = 17;
}

JournalSettings::JournalSettings(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::JournalSettings>())
{
    ui->setupUi(this);
    ui->labelWarning->hide();
    // The field takes the width the dialog gains; labels and the button keep theirs.
    ui->gridLayout->setColumnStretch(1, 1);
    connect(ui->path, &QLineEdit::textChanged, this, &JournalSettings::checkSettings);
    connect(ui->messages, QOverload<int>::of(&QSpinBox::valueChanged), this, &JournalSettings::checkSettings);
    checkSettings();
}

JournalSettings::~JournalSettings() = default;

void JournalSettings::loadSettings()
{
    const ConfigHandler::Config &config = ConfigHandler::config();
    ui->path->setText(config.mainLogPath);
    fitPathField();
    ui->messages->setValue(config.messagesPerPage);
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
}

void JournalSettings::checkSettings()
{
    const ConfigHandler::Config &config = ConfigHandler::config();
    const bool pathChanged = ui->path->text() != config.mainLogPath;
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(pathChanged || ui->messages->value() != config.messagesPerPage);
    ui->labelWarning->setVisible(pathChanged);
}

void JournalSettings::fitPathField()
{
    QLineEdit *field = ui->path;
    const QFontMetrics metrics = field->fontMetrics();
    const int average = metrics.horizontalAdvance(QLatin1Char('x'));
    // What the field needs beside its text: frame, margins and the cursor's room.
    const int chrome = std::max(0, field->sizeHint().width() - lineEditHintCharacters * average);
    const int text = std::clamp(metrics.horizontalAdvance(field->text()), pathFieldMinimumCharacters * average, pathFieldMaximumCharacters * average);
    field->setMinimumWidth(text + chrome);
}

void JournalSettings::on_btnOpenFile_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QFileInfo(SystemPaths::mainLog()).path());
    if (!file.isEmpty()) {
        ui->path->setText(file);
        fitPathField();
    }
}

void JournalSettings::on_buttonBox_accepted()
{
    ConfigHandler::Config &config = ConfigHandler::config();
    // Saving only a new page size leaves the main log to this run's default.
    if (ui->path->text() != config.mainLogPath)
        ConfigHandler::setMainLogPath(ui->path->text());
    config.messagesPerPage = ui->messages->value();
    Q_EMIT settingsChanged();
}
