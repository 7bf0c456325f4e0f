/*
 * Writes the shared verdict log lines under one tag; each error helper returns false, so a judge
 * can return the helper's call directly as its verdict.
 */
#include "protocol/reply_judgement.h"

#include "log/logger_log.h"

namespace tool {

bool ReplyJudgement::DataNull() {
  LoggerLog::Error(kTag, "Received Error [data null]");
  return false;
}

bool ReplyJudgement::SizeError() {
  LoggerLog::Error(kTag, "Received Error [size error]");
  return false;
}

void ReplyJudgement::LogReceivedData(const ByteDataHolder& reply) {
  LoggerLog::Info(kTag, "Received Data [" + reply.ToHexString() + "]");
}

}  // namespace tool
