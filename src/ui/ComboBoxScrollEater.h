#pragma once

#include <QObject>

// Event filter for combo boxes that must not change when the mouse wheel passes over
// them: wheel events sent to a QComboBox are swallowed, everything else goes on as usual.
class ComboBoxScrollEater : public QObject
{
    Q_OBJECT
public:
    explicit ComboBoxScrollEater(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
