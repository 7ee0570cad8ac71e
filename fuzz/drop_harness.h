// The drop-file readers as a BBS's files feed them: the input's first byte
// picks the node and the kind, the parts after it are the kind's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tav::fuzz {

// `kinds` are BBS kinds ("" reads NODES.BBS alone). The files, in the order the input's parts fill them. "DORINFO?.DEF" is the
// node's DORINFO file; "NODES.BBS", when not listed, names COM1 for every node.
// The RBBS kinds' three files are "MESSAGES", "USERS" and "PASSWRDS".
int run_drop_readers(const std::uint8_t* data, std::size_t size, std::initializer_list<std::string_view> kinds,
                     std::initializer_list<std::string_view> files);

}  // namespace tav::fuzz
