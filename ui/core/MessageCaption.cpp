/*
 * Keeps the single caption rule in a function-local static, created at first use whatever the
 * start-up order.
 */
#include "ui/core/MessageCaption.h"

#include <utility>

namespace {

std::function<std::string()>& Rule() {
  static std::function<std::string()> rule;
  return rule;
}

}  // namespace

void SetStartCaptionRule(std::function<std::string()> rule) { Rule() = std::move(rule); }

std::string StartCaption() { return Rule() ? Rule()() : std::string(); }
