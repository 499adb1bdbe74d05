#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui
{
class FavoriteIdsEditor;
}

// Edits the whole set of favourite message IDs as a list; the settings record changes
// only on Save (the file is written with the next writeConfig()).
class FavoriteIdsEditor : public QDialog
{
    Q_OBJECT
public:
    explicit FavoriteIdsEditor(QWidget *parent = nullptr);
    ~FavoriteIdsEditor() override;

    // Fills the list from the settings record and puts the buttons in their start state;
    // the caller shows the dialog afterwards.
    void loadFavorites();

protected:
    // Return in the ID field adds the ID instead of saving the dialog.
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void on_buttonBox_accepted();
    void on_buttonMinus_clicked();
    void on_buttonPlus_clicked();
    void on_lineEdit_textChanged(const QString &arg1);
    void selectionChanged();

private:
    void setSaveEnabled(bool enabled);

    std::unique_ptr<Ui::FavoriteIdsEditor> ui;
};
