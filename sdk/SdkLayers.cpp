// The library's layers in the order NET_DVR_Init starts them.
#include "sdk/SdkState.h"

namespace sol {

const std::vector<LayerStep>& layer_steps() {
  static const std::vector<LayerStep> steps = {
  };
  return steps;
}

}  // namespace sol
