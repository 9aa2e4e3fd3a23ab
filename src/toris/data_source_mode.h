#pragma once
// Where the Toris tables come from. The numbers are the stored "source" values.

namespace toris {

enum class DataSourceMode { Automatic = 1, Folder = 2, ExportFolder = 3 };

}  // namespace toris
