#pragma once

#include <string>
#include <vector>

// Stored lines of consecutive positions read at once, kept in one buffer so that a
// whole-log job costs one locked read per batch instead of one per line and no
// allocation per line.
struct LineBatch {
    std::string data; // the lines one after another, each exactly as stored ("\n" included when it has one)
    std::vector<size_t> ends; // end of each line in data; line i is [ends[i-1], ends[i])

    void clear()
    {
        data.clear();
        ends.clear();
    }
    size_t size() const
    {
        return ends.size();
    }
    size_t begin(size_t i) const
    {
        return i == 0 ? 0 : ends[i - 1];
    }
    const char *line(size_t i) const
    {
        return data.data() + begin(i);
    }
    size_t lineSize(size_t i) const
    {
        return ends[i] - begin(i);
    }
};
