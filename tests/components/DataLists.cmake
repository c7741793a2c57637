# Tests of the data set and the list components (real in-memory SQLite).
find_package(Qt6 REQUIRED COMPONENTS Sql)
add_executable(test_components_data DataSetTest.cpp ListFormatTest.cpp SqlFixture.cpp)
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_components_data PRIVATE nv_components_data GTest::gtest Qt6::Test)
gtest_discover_tests(test_components_data DISCOVERY_TIMEOUT 60)

if(NV_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(test_components_lists ColListViewTest.cpp DbControlsTest.cpp ColGridTest.cpp SqlFixture.cpp)
  target_link_libraries(test_components_lists PRIVATE nv_components_lists GTest::gtest Qt6::Test)
  gtest_discover_tests(test_components_lists DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
