// Share paths of this program go through the device library's share backend.
//
// The client and the explorer open recorders' share paths
// ("\\a.b.c.d\share\...") through their own copy of the file layer
// (platform/FileLayer.h). UseLibraryFileShare registers there the share
// backend that the device library runs (solbrin/FileShare.h), so that the
// whole process has one share backend, with the library's share account
// settings. Call it after NET_DVR_Init.
#pragma once

// True when the library runs and its backend now serves this program's
// share paths.
bool UseLibraryFileShare();
