// Drives a queue with an operation sequence and checks it against a model.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "pondrel/pondrel.h"

// Each input byte is one operation: its top two bits choose it and its low four bits the node, so
// 0x83 removes node 3; bits 4 and 5 are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QueueNode nodes[16] = {};
  std::deque<QueueNode*> model;
  Queue* q = q_open();
  for (size_t i = 0; i < size; ++i) {
    QueueNode* node = &nodes[data[i] & 15];
    const bool queued = std::find(model.begin(), model.end(), node) != model.end();
    switch (data[i] >> 6) {
      case 0:  // a node is in at most one queue at a time
        if (!queued) {
          q_enqueue(q, node);
          model.push_back(node);
        }
        break;
      case 1: {
        QueueNode* got = q_dequeue(q);
        // An empty queue must answer null.
        QueueNode* want = model.empty() ? nullptr : model.front();
        if (got != want) std::abort();
        if (!model.empty()) model.pop_front();
        break;
      }
      case 2: {
        // Removal may hit the front, middle or back; a node that is not queued must give null.
        QueueNode* got = q_remove(q, node);
        if (got != (queued ? node : nullptr)) std::abort();
        if (queued) model.erase(std::find(model.begin(), model.end(), node));
        break;
      }
      default:
        if (q_getnum(q) != static_cast<int>(model.size())) std::abort();
    }
  }
  // Draining compares the full order, which the count check alone cannot see, such as links left
  // wrong by a removal.
  for (QueueNode* want : model) {
    if (q_dequeue(q) != want) std::abort();
  }
  if (q_dequeue(q) != nullptr) std::abort();
  q_close(q);
  return 0;
}
