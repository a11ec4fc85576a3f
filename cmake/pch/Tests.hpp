// GoogleTest, for the test programs; included after the set of the
// program's Qt level.
#pragma once
#include <gtest/gtest.h>
