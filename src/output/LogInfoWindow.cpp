#include "LogInfoWindow.h"
#include "ui_LogInfoWindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>

namespace
{
// Units of the size texts, by rotation kind 1..4; periods by kind 5..8.
const char *const unitWords[] = {
    QT_TRANSLATE_NOOP("LogInfoWindow", "bytes"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "kilobytes"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "megabytes"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "gigabytes"),
};
const char *const periodWords[] = {
    QT_TRANSLATE_NOOP("LogInfoWindow", "daily"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "weekly"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "monthly"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "yearly"),
};

QString unitWord(int index)
{
    return LogInfoWindow::tr(unitWords[index]);
}
}

LogInfo LogInfo::gather(const QString &path, bool withRotation)
{
    LogInfo info;
    const QFileInfo file(path);
    info.path = path;
    if (file.exists()) {
        info.size = quint64(file.size());
        info.birth = file.birthTime();
        info.modified = file.lastModified();
    }
    if (withRotation)
        info.rotation = LogRotation::read(path);
    return info;
}

LogInfoWindow::LogInfoWindow(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LogInfoWindow>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Log file information"));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::reject);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

LogInfoWindow::~LogInfoWindow() = default;

void LogInfoWindow::setLogInfo(const LogInfo &info)
{
    ui->path->setText(info.path);
    ui->size->setText(sizeText(info.size));
    ui->birth->setText(info.birth.toString(Qt::TextDate));
    ui->modified->setText(info.modified.toString(Qt::TextDate));
    ui->rotation->setText(rotationText(info.rotation));
}

QString LogInfoWindow::sizeText(quint64 size)
{
    const QString pattern = QStringLiteral("%1 %2");
    const double gigabytes = double(size) / double(1ull << 30);
    if (gigabytes > 1)
        return pattern.arg(QString::number(gigabytes, 'g', 6), unitWord(3));
    const double megabytes = double(size) / double(1ull << 20);
    if (megabytes > 1)
        return pattern.arg(QString::number(megabytes, 'g', 6), unitWord(2));
    if (size < 2048)
        return pattern.arg(QString::number(size), unitWord(0));
    return pattern.arg(QString::number(size / 1024), unitWord(1));
}

QString LogInfoWindow::rotationText(const LogRotation &rotation)
{
    if (rotation.kind >= LogRotation::SizeBytes && rotation.kind <= LogRotation::SizeGigabytes)
        return QStringLiteral("%1 %2").arg(QString::number(rotation.amount), unitWord(int(rotation.kind - LogRotation::SizeBytes)));
    if (rotation.kind >= LogRotation::Daily && rotation.kind <= LogRotation::Yearly)
        return tr(periodWords[rotation.kind - LogRotation::Daily]);
    return QString();
}
