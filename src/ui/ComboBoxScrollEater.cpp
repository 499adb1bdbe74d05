/*
 * Swallows wheel events aimed at combo boxes by returning true; any other event or object goes to
 * QObject's default filter.
 */
#include "ComboBoxScrollEater.h"

#include <QComboBox>
#include <QEvent>

ComboBoxScrollEater::ComboBoxScrollEater(QObject *parent)
    : QObject(parent)
{
}

bool ComboBoxScrollEater::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox *>(watched))
        return true;
    return QObject::eventFilter(watched, event);
}
