# The data set and the list components that show it: column list views,
# list-view grid, data-bound combo box and string grid.
find_package(Qt6 REQUIRED COMPONENTS Core Sql)

# The data set (Qt Sql on SQLite) and the list logic. No Qt Widgets.
add_library(nv_components_data STATIC
  logic/DataSet.h
  logic/SqlDataSet.cpp
  logic/ListFormat.cpp
)
set_target_properties(nv_components_data PROPERTIES AUTOMOC ON)
target_include_directories(nv_components_data PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/logic)
target_link_libraries(nv_components_data PUBLIC Qt6::Core Qt6::Sql)

if(NV_BUILD_GUI)
  add_library(nv_components_lists STATIC
    widgets/ColListView.cpp
    widgets/ColGrid.cpp
    widgets/DbControls.cpp
  )
  set_target_properties(nv_components_lists PROPERTIES AUTOMOC ON)
  target_include_directories(nv_components_lists PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/widgets)
  target_link_libraries(nv_components_lists PUBLIC nv_components_data nv_components_widgets Qt6::Widgets)
endif()
