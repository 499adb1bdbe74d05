#pragma once

#include <QtGlobal>

#include <memory>
#include <string_view>
#include <vector>

struct LinePin;

// What a whole-log copy of stored lines keeps from one read of the log to the next: the
// index it started on and the read buffer, so that a job allocates it once.
struct LineCopy {
    // The index the job's positions refer to; 0 until the first read sets it.
    quint64 epoch = 0;
    std::vector<char> buffer;
    // The runs of whole consecutive lines found in the last block read, in file order;
    // they point into buffer.
    std::vector<std::string_view> runs;
    // For a log whose offsets move under a job (a journal history that rotates): the
    // stream and the positions as they were at the first read; set by it.
    std::shared_ptr<LinePin> pin;
};
