#ifndef TOOL_RS485_DEVICE_LINE_TABLES_H_
#define TOOL_RS485_DEVICE_LINE_TABLES_H_

#include "rs485/port_com_params.h"

// The line tables of the devices the services set up: what each device
// setting stands for in the communication service's codes, and the order in
// which a search tries them. One copy for the services' profiles and scans,
// Buslet and the tools beside them. Constant data.
namespace tool {

// The bits per second of each baud code of an access record, indexed by
// code.
inline constexpr int kBaudRatesByCode[] = {1200,  2400,  4800,  9600,
                                           19200, 38400, 57600, 115200};

// The data bits of each data-bit code, indexed by code.
inline constexpr int kDataBitsByCode[] = {5, 6, 7, 8};

namespace skylet {

// The weather sensor's serial-parameter settings 0 to 3 as the
// communication service's data-bit, stop-bit and parity codes: 8N1, 8N2,
// 8E1, 8O1.
inline constexpr PortComParams kSerialParams[] = {
    {3, 0, 255},
    {3, 2, 255},
    {3, 0, 0},
    {3, 0, 1},
};

// The sensor's baud-rate settings 0 to 4 as baud codes: 1200, 2400, 9600,
// 19200 and 38400 baud.
inline constexpr int kBaudrateCodes[] = {0, 1, 3, 4, 5};

// A search's order, likeliest first: the factory setting (9600 baud, 8
// data bits, no parity, one stop bit), then the faster rates before the
// slower ones and parity before two stop bits.
inline constexpr int kScanBaudrateOrder[] = {2, 3, 4, 1, 0};
inline constexpr int kScanParamOrder[] = {0, 2, 3, 1};

}  // namespace skylet

namespace wattlet {

// The KM50's serial-parameter settings 0 to 11 as the communication
// service's data-bit, stop-bit and parity codes: 7 data bits with 1 and 2
// stop bits at no, even and odd parity, then the same with 8 data bits. Its
// baud-rate settings are the baud codes themselves (0 to 5).
inline constexpr PortComParams kSerialParams[] = {
    {2, 0, 255}, {2, 2, 255}, {2, 0, 0}, {2, 2, 0}, {2, 0, 1}, {2, 2, 1},
    {3, 0, 255}, {3, 2, 255}, {3, 0, 0}, {3, 2, 0}, {3, 0, 1}, {3, 2, 1},
};

// A search's order, likeliest first: the factory setting (CompoWay/F, 9600
// baud, 7 data bits, even parity, two stop bits), then the faster rates
// before the slower ones, and the common 7O1 and 8N1 frames before the
// rest.
inline constexpr int kScanProtocolOrder[] = {0, 1};
inline constexpr int kScanBaudrateOrder[] = {3, 4, 5, 2, 1, 0};
inline constexpr int kScanParamOrder[] = {3, 4, 6, 0, 1, 2, 5, 7, 8, 9, 10, 11};

}  // namespace wattlet
}  // namespace tool

#endif  // TOOL_RS485_DEVICE_LINE_TABLES_H_
