// The window tests run inside the toolkit's application, as the program does.
#include "Toolkit.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    toolkit::Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
