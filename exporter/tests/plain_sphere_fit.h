// The bounding sphere fit done the slow, obvious way (see plain_sphere_fit.cpp).
#pragma once

#include "exporter/bounding_sphere.h"

#include <vector>

BoundingSphere PlainSphereFit(const std::vector<Float3>& points);
