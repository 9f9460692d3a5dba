#pragma once

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "support/zrm1/Zrm1Writer.h"

#include <memory>

namespace ZandrivelCore::Testing {

// Opens the bytes of a map file, which the caller keeps alive as long as the
// data base and its copies.
inline std::unique_ptr<CType1MapDataBase> OpenZrm1(const Bytes& bytes) {
    return std::make_unique<CType1MapDataBase>(std::make_unique<MemoryInputStream>(bytes.data(), bytes.size()));
}

// The Result of opening the bytes of a map file.
inline uint32_t OpenZrm1Result(const Bytes& bytes) {
    return ResultOf([&] { OpenZrm1(bytes); });
}

} // namespace ZandrivelCore::Testing
