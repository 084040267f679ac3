/*
 * Validates a JSON value by walking it together with the schema chosen by its "type", and reports
 * the first misfit as text that starts with the path to it, such as "status.ports[2]". Problem
 * picks the schema and starts the walk; Check applies one schema to one value and hands objects to
 * CheckObject, which calls Check again for their members, so the two recurse down to the leaves.
 * An empty string means a fit at every level reached. Parsed schemas stay in a map for the life of
 * the checker, so many values of one type cost one file read.
 */
#pragma once

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

namespace pst::test {

// Checks JSON values against the schemas of docs/schema/, one file per object type. It knows
// the part of JSON Schema those files use: type, const, enum, properties, required,
// additionalProperties (false or a schema), items, anyOf, minimum, maximum and pattern. A schema
// that uses anything else fails the check, so that a schema never seems to hold more than is
// checked.
class JsonSchemaCheck {
public:
    // Why the value does not fit the schema of its "type", or empty when it does.
    std::string Problem(const nlohmann::json& value) {
        // The conversion to std::string below relies on this test: nlohmann throws when a value
        // that is no string is converted to one.
        if (!value.is_object() || !value.contains("type") || !value["type"].is_string())
            return "not an object with a type: " + value.dump();
        const std::string type = value["type"];
        const nlohmann::json* schema = SchemaOf(type);
        if (!schema) return "no schema for type \"" + type + "\"";
        return Check(*schema, value, type);
    }

private:
    // The pointer leads into the map and stays good while further schemas are added, as std::map
    // does not move its entries. A file that cannot be opened gives null and is not remembered, so
    // the next call tries again; a file that opens but holds no valid JSON makes parse throw.
    const nlohmann::json* SchemaOf(const std::string& type) {
        auto found = m_schemas.find(type);
        if (found == m_schemas.end()) {
            std::ifstream in(std::string(PST_SOURCE_DIR) + "/docs/schema/" + type + ".schema.json");
            if (!in) return nullptr;
            found = m_schemas.emplace(type, nlohmann::json::parse(in)).first;
        }
        return &found->second;
    }

    // The library's own notion of an integer decides: 3 is one, 3.0 is not, and both are a
    // "number". An unknown type name fits no value, so a misspelt one in a schema shows as a
    // failure.
    static bool HasType(const nlohmann::json& value, const std::string& type) {
        if (type == "object") return value.is_object();
        if (type == "array") return value.is_array();
        if (type == "string") return value.is_string();
        if (type == "integer") return value.is_number_integer();
        if (type == "number") return value.is_number();
        if (type == "boolean") return value.is_boolean();
        if (type == "null") return value.is_null();
        return false;
    }

    // The keywords are tried in the order below and the first one broken gives the result. A
    // keyword meant for another kind of value is passed over: "minimum" says nothing about a
    // string, and "pattern" nothing about a number.
    static std::string Check(const nlohmann::json& schema, const nlohmann::json& value,
                             const std::string& at) {
        static const std::set<std::string> kKnown = {
            "$schema", "$id",     "title",   "description", "type",
            "const",   "enum",    "items",   "properties",  "required",
            "anyOf",   "minimum", "maximum", "pattern",     "additionalProperties"};
        // This comes before the value is looked at, so an unknown keyword is reported even when
        // the value would fit. A nested schema gets the same test when the walk reaches it.
        for (const auto& [key, unused] : schema.items())
            if (!kKnown.count(key)) return at + ": the schema uses \"" + key + "\", not checked";
        // The type has to be a single name; a list of types would throw on its conversion to
        // std::string.
        if (schema.contains("type") && !HasType(value, schema["type"]))
            return at + ": not of type " + schema["type"].get<std::string>() + ": " + value.dump();
        if (schema.contains("const") && value != schema["const"])
            return at + ": " + value.dump() + " is not " + schema["const"].dump();
        if (schema.contains("enum")) {
            // Options are compared as JSON values, so an enum may mix strings, numbers and null.
            bool listed = false;
            for (const auto& option : schema["enum"]) listed = listed || option == value;
            if (!listed) return at + ": " + value.dump() + " is none of " + schema["enum"].dump();
        }
        // Both bounds belong to the allowed range: with a minimum of 0, 0 passes and -1 is
        // reported.
        if (schema.contains("minimum") && value.is_number() && value < schema["minimum"])
            return at + ": " + value.dump() + " is below " + schema["minimum"].dump();
        if (schema.contains("maximum") && value.is_number() && value > schema["maximum"])
            return at + ": " + value.dump() + " is above " + schema["maximum"].dump();
        // A match anywhere in the string is enough: "[0-9]+" fits "a1b", while "^[0-9]+$" does
        // not.
        if (schema.contains("pattern") && value.is_string() &&
            !std::regex_search(value.get<std::string>(),
                               std::regex(schema["pattern"].get<std::string>())))
            return at + ": " + value.dump() + " does not match " + schema["pattern"].dump();
        if (schema.contains("anyOf")) {
            // No single form explains a failure, so the reason of each form is gathered on a line
            // of its own and shown when none fits.
            std::string why;
            for (const auto& option : schema["anyOf"]) {
                const std::string problem = Check(option, value, at);
                if (problem.empty()) return {};
                why += "\n  " + problem;
            }
            return at + ": fits none of its forms:" + why;
        }
        if (value.is_object()) return CheckObject(schema, value, at);
        if (value.is_array() && schema.contains("items"))
            for (size_t i = 0; i < value.size(); ++i)
                if (auto problem =
                        Check(schema["items"], value[i], at + "[" + std::to_string(i) + "]");
                    !problem.empty())
                    return problem;
        return {};
    }

    static std::string CheckObject(const nlohmann::json& schema, const nlohmann::json& value,
                                   const std::string& at) {
        // Absent keywords get neutral defaults, an empty object here and an empty array for
        // "required", so the loops need no further tests.
        const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
        for (const auto& key : schema.value("required", nlohmann::json::array()))
            if (!value.contains(key.get<std::string>()))
                return at + ": lacks \"" + key.get<std::string>() + "\": " + value.dump();
        for (const auto& [key, item] : value.items()) {
            if (!properties.contains(key)) {
                // Without "additionalProperties" a member the schema does not name is allowed,
                // which is the default of JSON Schema.
                const nlohmann::json others =
                    schema.value("additionalProperties", nlohmann::json(true));
                // As a schema it applies to the values of the unnamed members; past this branch it
                // has to be true or false, or get<bool> throws.
                if (others.is_object()) {
                    if (auto problem = Check(others, item, at + "." + key); !problem.empty())
                        return problem;
                    continue;
                }
                if (others.get<bool>()) continue;
                return at + ": holds \"" + key + "\", which its schema does not name";
            }
            if (auto problem = Check(properties[key], item, at + "." + key); !problem.empty())
                return problem;
        }
        return {};
    }

    // Keyed by type name and filled on first use.
    std::map<std::string, nlohmann::json> m_schemas;
};

}  // namespace pst::test
