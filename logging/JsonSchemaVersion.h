#pragma once

namespace pst {

// The version of the JSON objects the command line prints (docs/schema/), in the "schema" key of
// each: raised when a key changes meaning or goes, never for a key added.
inline constexpr int kJsonSchemaVersion = 1;

}  // namespace pst
