#pragma once
// Migration 13: order handling searches a node's call-centre and web orders by source and
// status within a creation period.
namespace zek {

inline constexpr const char* kZEKOrderHandlerSchemaSql = R"sql(
CREATE INDEX ZEK_ORDER_SHOW_SOURCE ON ZEK_ORDER_SHOW (NODECODE, ORDERFROM, ORDERSTATUS, CREATETIME);
)sql";

}  // namespace zek
