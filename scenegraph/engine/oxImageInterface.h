#pragma once

namespace ox {

// An image type a view knows how to draw.
class oxImageInterface {
public:
    virtual ~oxImageInterface() = default;

protected:
    oxImageInterface() = default;
};

} // namespace ox
