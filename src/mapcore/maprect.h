#pragma once

#include <QRectF>

namespace mapcontrol {

// A rectangle in map units (metres). y grows northwards: the bottom edge is top - height.
struct MapRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;

    double right() const { return left + width; }
    double bottom() const { return top - height; }
    double centerX() const { return left + width * 0.5; }
    double centerY() const { return top - height * 0.5; }
    bool isNull() const { return width == 0.0 && height == 0.0; }
    bool isValid() const { return width > 0.0 && height > 0.0; }
    // Something a map can show: finite edges within a range no map data reaches (damaged
    // coordinates give infinities, NaN or values like 1e300). Empty rectangles are plausible.
    bool isPlausible() const
    {
        constexpr double kFar = 1e15;
        const auto near = [](double v) { return v > -kFar && v < kFar; }; // false for NaN
        return near(left) && near(top) && near(right()) && near(bottom()) && width >= 0.0 && height >= 0.0;
    }

    // Grows (factor > 1) or shrinks the rectangle about its centre.
    void scale(double factor)
    {
        const double cx = centerX(), cy = centerY();
        width *= factor;
        height *= factor;
        left = cx - width * 0.5;
        top = cy + height * 0.5;
    }

    static MapRect fromCorners(double x1, double y1, double x2, double y2)
    {
        MapRect r;
        r.left = x1 < x2 ? x1 : x2;
        r.top = y1 > y2 ? y1 : y2;
        r.width = x1 < x2 ? x2 - x1 : x1 - x2;
        r.height = y1 > y2 ? y1 - y2 : y2 - y1;
        return r;
    }

    bool operator==(const MapRect &o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
    bool operator!=(const MapRect &o) const { return !(*this == o); }
};

} // namespace mapcontrol
