// JSON as the service writes it: camelCase keys, RFC 3339 times, errors in the usual envelope.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/http.h"
#include "sim/model.h"

namespace tolva::sim {

// RFC 3339 in UTC with microseconds, e.g. 2026-12-16T09:20:00.123456Z.
std::string FormatTime(TimePoint t);
bool ParseTime(const std::string& text, TimePoint& out);
int64_t ToEpochMs(TimePoint t);
TimePoint FromEpochMs(int64_t ms);

// {"error": {"code": status, "message": ..., "status": canonical name}} with the given status.
HttpResponse ApiError(int status, const std::string& message, nlohmann::json details = nullptr);
// The canonical status name for an HTTP status (404 -> NOT_FOUND).
const char* CanonicalStatus(int status);

// The wire form of a session; with `withSteps` it carries its visible activity steps.
nlohmann::json TaskToJson(const Task& task, TimePoint now, const std::string& webUrl, bool withSteps);
nlohmann::json StepToJson(const Task& task, const Step& step);

// Plan records.
nlohmann::json PlanStepJson(const std::string& id, const std::string& description, const std::string& status,
                            const std::string& dependsOn = "");

}  // namespace tolva::sim
