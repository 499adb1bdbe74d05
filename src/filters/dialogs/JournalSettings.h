#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class JournalSettings;
}

// The "Application settings" dialog: the main log path and the page size. Changes the
// settings record only on Save; the file is written with the next writeConfig().
class JournalSettings : public QDialog
{
    Q_OBJECT
public:
    explicit JournalSettings(QWidget *parent = nullptr);
    ~JournalSettings() override;

    // Shows the record's values with Save disabled; called before every show().
    void loadSettings();

Q_SIGNALS:
    // The new values are in the settings record.
    void settingsChanged();

private Q_SLOTS:
    void checkSettings();
    void on_buttonBox_accepted();
    void on_btnOpenFile_clicked();

private:
    // Widens the path field so that its whole text shows, whatever the labels' language.
    void fitPathField();

    std::unique_ptr<Ui::JournalSettings> ui;
};
