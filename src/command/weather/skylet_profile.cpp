// What makes the framework the weather-sensor service Skylet.
#include "command/weather/skylet_profile.h"

#include <iterator>

#include "command/weather/check_connection_request_command.h"
#include "command/weather/restart_request_command.h"
#include "command/weather/scan_request_command.h"
#include "command/weather/update_setting_request_command.h"
#include "protocol/protocol_backend.h"
#include "rs485/device_line_tables.h"

namespace tool::skylet {
namespace {

// The commands that Skylet answers; every other name is "command not found.".
constexpr CommandEntry kCommands[] = {
    {"CheckConnectionForWeatherSensor",
     MakeCommand<CheckConnectionRequestCommand>},
    {"UpdateSettingsForWeatherSensor",
     MakeCommand<UpdateSettingRequestCommand>},
    {"RestartForWeatherSensor", MakeCommand<RestartRequestCommand>},
    {"ScanForWeatherSensor", MakeCommand<ScanRequestCommand>},
};

}  // namespace

constexpr ProductProfile kSkyletProfile = {
    {
        "Skylet",               // name
        "Skylet Start:",        // startLogText
        "Skylet Stop",          // stopLogText
        "Skylet.log",           // logFileName
        "com.kestrova.skylet",  // applicationId
        "/tmp/skyletcfg_wdt",   // watchdogFilePath
    },
    {kCommands, std::size(kCommands)},
    {
        {kSerialParams, std::size(kSerialParams), {3, 0, 255}},
        {kBaudrateCodes, std::size(kBaudrateCodes), 3},
    },
    // Every row of the tables, and no other setting.
    {
        {0, static_cast<int>(std::size(kBaudrateCodes)) - 1},
        {0, static_cast<int>(std::size(kSerialParams)) - 1},
    },
    // The sensor's reply repeats the slave address, the function code and
    // the first data byte of the request.
    3,
    // The sensor speaks Modbus only.
    kModbusRtu.checkKind,
};

}  // namespace tool::skylet
