// The application's icons by their resource numbers: 128 the client's own,
// 185 and 190 those of two editions (any other number gives 128).
#pragma once

class wxIcon;

wxIcon AppIcon(int id);
