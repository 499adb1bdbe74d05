#include "JournalSettings.h"
#include "ui_JournalSettings.h"

#include "ConfigHandler.h"
#include "SystemPaths.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

JournalSettings::JournalSettings(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::JournalSettings>())
{
    ui->setupUi(this);
    ui->labelWarning->hide();
    connect(ui->path, &QLineEdit::textChanged, this, &JournalSettings::checkSettings);
    connect(ui->messages, QOverload<int>::of(&QSpinBox::valueChanged), this, &JournalSettings::checkSettings);
    checkSettings();
}

JournalSettings::~JournalSettings() = default;

void JournalSettings::loadSettings()
{
    const ConfigHandler::Config &config = ConfigHandler::config();
    ui->path->setText(config.mainLogPath);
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

void JournalSettings::on_btnOpenFile_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QFileInfo(SystemPaths::mainLog()).path());
    if (!file.isEmpty())
        ui->path->setText(file);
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
