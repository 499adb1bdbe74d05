#pragma once

#include "AbstractLogParser.h"

// The index of every event of a log.
class LogParser : public AbstractLogParser
{
    Q_OBJECT
public:
    explicit LogParser(const QString &path, QObject *parent = nullptr);
    ~LogParser() override;

    // Worker of a full rebuild or of a growth step: indexes the events starting in [from, to).
    void DoF(qint64 from, qint64 to);

protected:
    void scan(QIODevice &file) override;
    bool keepsWholeIndex() const override
    {
        return true;
    }
};
