#ifndef TOOL_COMMAND_WEATHER_UPDATE_SETTING_REQUEST_COMMAND_H_
#define TOOL_COMMAND_WEATHER_UPDATE_SETTING_REQUEST_COMMAND_H_

#include <memory>
#include <string>

#include "server/request/receive_request_command.h"
#include "server/request/tag_field.h"

namespace tool::skylet {

// "UpdateSettingsForWeatherSensor": over a connection at the connected
// settings, writes the request's baud rate and serial parameters, then its
// slave address into the weather sensor, and keeps them as the updated
// settings that a restart brings into force. Lives for one request, on its
// thread.
class UpdateSettingRequestCommand : public ReceiveRequestCommand {
 public:
  using ReceiveRequestCommand::ReceiveRequestCommand;

  // SUCCESS when the sensor took both writes. Refused (FAILURE with detail
  // code "400"), with nothing sent and nothing stored, before any device
  // was connected, and when an item is missing, malformed or outside the
  // sensor's settings: baud-rate setting and serial parameters of the
  // service's tables, each also as two hexadecimal digits of the same
  // value ("10" is refused), and a slave address from 1 to 247.
  std::shared_ptr<SendReplyCommand> Execute() override;

  // Keeps the item of tag "1" (baud rate), "2" (address) or "3" (serial
  // parameters); other tags are ignored.
  void SetTagValue(const std::string& tag, const std::string& value) override;

 private:
  // Which member each tag fills.
  static const TagField<UpdateSettingRequestCommand> kTagFields[3];

  std::string baudrate_;
  std::string address_;
  std::string param_;
};

}  // namespace tool::skylet

#endif  // TOOL_COMMAND_WEATHER_UPDATE_SETTING_REQUEST_COMMAND_H_
