/*
 * Edits the favourite message IDs of the settings record as a list widget with an ID field and
 * plus and minus buttons. loadFavorites copies the stored set into the list and disables Save,
 * plus and minus; each addition or removal enables Save again. IDs are compared and stored
 * simplified, so leading, trailing or repeated white space never makes a separate entry. Only
 * on_buttonBox_accepted writes back: it replaces the whole set with the list's non-empty IDs and
 * then accepts the dialog.
 */
#include "FavoriteIdsEditor.h"
#include "ui_FavoriteIdsEditor.h"

#include "ConfigHandler.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

FavoriteIdsEditor::FavoriteIdsEditor(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FavoriteIdsEditor>())
{
    ui->setupUi(this);
    // The minus button follows the selection rather than the current item, so it is enabled
    // exactly while some row is selected.
    connect(ui->listWidget->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FavoriteIdsEditor::selectionChanged);
    ui->lineEdit->installEventFilter(this);
    loadFavorites();
}

FavoriteIdsEditor::~FavoriteIdsEditor() = default;

void FavoriteIdsEditor::loadFavorites()
{
    ui->listWidget->clear();
    ui->lineEdit->clear();
    for (const QString &id : ConfigHandler::config().favorites)
        ui->listWidget->addItem(id);
    setSaveEnabled(false);
    ui->buttonPlus->setEnabled(false);
    ui->buttonMinus->setEnabled(false);
    ui->labelWarning->hide();
}

bool FavoriteIdsEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // click() does nothing while plus is disabled, so Return on an empty or already listed
            // ID adds nothing; the key is consumed either way, so Save is never triggered from the
            // field.
            ui->buttonPlus->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FavoriteIdsEditor::setSaveEnabled(bool enabled)
{
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(enabled);
}

void FavoriteIdsEditor::on_lineEdit_textChanged(const QString &arg1)
{
    // White space alone names no message ID.
    const QString id = arg1.simplified();
    if (id.isEmpty()) {
        ui->labelWarning->hide();
        ui->buttonPlus->setEnabled(false);
        return;
    }
    bool listed = false;
    // Stops at the first match; for example " a  b" typed against a listed "a b" matches, since
    // both simplify to "a b".
    for (int row = 0; row < ui->listWidget->count() && !listed; ++row)
        listed = ui->listWidget->item(row)->text().simplified() == id;
    ui->labelWarning->setVisible(listed);
    ui->buttonPlus->setEnabled(!listed);
}

void FavoriteIdsEditor::on_buttonPlus_clicked()
{
    const QString id = ui->lineEdit->text().simplified();
    if (id.isEmpty())
        return;
    ui->listWidget->addItem(id);
    ui->lineEdit->clear();
    setSaveEnabled(true);
}

void FavoriteIdsEditor::on_buttonMinus_clicked()
{
    QList<int> rows;
    for (const QModelIndex &index : ui->listWidget->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // From the highest row down, so that the remaining rows keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // After the descending sort, equal rows are adjacent; unique drops repeats so that no row is
    // taken twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // takeItem hands the item back to the caller, so it is deleted here.
    for (int row : std::as_const(rows))
        delete ui->listWidget->takeItem(row);
    ui->buttonMinus->setEnabled(false);
    setSaveEnabled(true);
}

void FavoriteIdsEditor::selectionChanged()
{
    ui->buttonMinus->setEnabled(ui->listWidget->selectionModel()->hasSelection());
}

void FavoriteIdsEditor::on_buttonBox_accepted()
{
    std::set<QString> &favorites = ConfigHandler::config().favorites;
    favorites.clear();
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        // The std::set collapses any duplicate IDs into one.
        if (const QString id = ui->listWidget->item(row)->text().simplified(); !id.isEmpty())
            favorites.insert(id);
    }
    // Accepted only now: the main window rebuilds its menu from the stored set on accepted().
    accept();
}
