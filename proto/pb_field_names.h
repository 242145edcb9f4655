#pragma once

#include <string>

// The name rules that the runtime applies to a field's accessor name and that the schema
// generator must predict (it writes an explicit text-format name only where the derived one
// would differ). One definition serves both, so the two can never drift apart. Plain standard
// C++: the generator compiles this file into itself.

// The name with its first character upper-cased when it is a to z: "eventArray" -> "EventArray".
std::string PBCapitalizedName(const std::string& name);

// The text-format name derived from an accessor name: a repeated field drops a trailing "Array",
// then a trailing "_p" goes; a group upper-cases its first letter and stops there; any other
// field turns camel case into snake case ("setEnable3DBuildingMeshes" ->
// "set_enable_3d_building_meshes").
std::string PBDerivedTextFormatName(const std::string& accessorName, bool repeated, bool group);
