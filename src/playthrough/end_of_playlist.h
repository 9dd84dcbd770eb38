// What the monitor runs after the last entry's last second: the end action.
#pragma once

namespace dorvella::playthrough {

class EndOfPlaylist {
public:
    virtual void run() = 0;

protected:
    ~EndOfPlaylist() = default;
};

}  // namespace dorvella::playthrough
