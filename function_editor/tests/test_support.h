// Small helpers shared by the function editor's tests (folders and files: testing/test_support.h).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>

#include "core/function_data.h"
#include "testing/test_support.h"

namespace tessaly::testing {

struct P {
    double x, y;
    bool selected = false;
};

inline CFunctionData make_function(std::initializer_list<P> points) {
    CFunctionData function;
    for (const P& p : points) {
        FunctionPoint point;
        point.x = p.x;
        point.y = p.y;
        point.selected = p.selected ? 1 : 0;
        function.points.push_back(point);
    }
    return function;
}

}  // namespace tessaly::testing
