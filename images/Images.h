// Firmware images and update data files: everything the session, the checks
// and the tools call.
//   DatCodec.h     Base64, the DAT form of update data files, DataFileKind values
//   Description.h  the update description writer (WriteDatFile and its parts)
//   Processors.h   the processor table, FindProcessorIndex, FillImageBuffer
//   HexConvert.h   ConvertIntelHexToBin, ConvertMotorolaHexToBin
//   Merge2W.h      CheckMergeSections, the 2WP merge, the Intel HEX writer
//   ViewDatLogic.h the update data file viewer's logic
// A firmware image is an ImageWork (program/ImageWork.h): the program's own
// is Program::image.
#pragma once

#include "DatCodec.h"
#include "Description.h"
#include "HexConvert.h"
#include "Merge2W.h"
#include "Processors.h"
#include "ViewDatLogic.h"
