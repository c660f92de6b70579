#include "device/JoinLog.h"

#include <cstdint>
#include <cstdio>

#include "storage/File.h"

namespace nocturna {

std::string JoinLine(const JoinRecord& record) {
    char buffer[64];
    const LocalDateTime& t = record.time;
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d;%02d.%02d.%02d.%04d;%d;", t.day, t.month,
                  t.year, t.hour, t.minute, t.second, t.millisecond,
                  static_cast<std::int32_t>(record.serial));
    return buffer;
}

bool AppendJoin(const std::filesystem::path& fileName, const JoinRecord& record) {
    const std::string line = JoinLine(record) + "\r\n";
    TAppendFile file(fileName);
    return file.IsOpen() && file.Write(line.data(), line.size());
}

}  // namespace nocturna
