// The Debrider flow: create a task for the magnet, take its files at once when the account
// already has them, else poll the task until its files are ready, pick one, and delete the
// task unless the account keeps what it adds.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> debrider_resolve(const ProviderJob& job);

// The task object of a reply: "data" when it is an object, else (without "data") "task" when
// that is an object, else the reply itself.
json debrider_task_object(const json& reply);
// The task id: a text as it is, else the decimal of the number; none for absent, "" or "0".
std::optional<std::string> debrider_task_id(const json& task);
// One element of "files": its first present link key decides.
std::optional<ProviderFile> debrider_file_entry(const json& element);
// Nothing while the task's files are not ready (with `cached` false the status must be a
// ready word when given); else the choice's result or error.
std::optional<Result<DebridResolveResult>> debrider_ready_result(const json& task, const DebridResolveRequest& request,
                                                                 bool cached);

}  // namespace brivanta::debrid
