#pragma once
// The product window's code tables and the workflow's auditors and publishers. A schema
// migration of the server's list (see ZEKSchema.cpp); the statuses are told in
// zek/contracts/IProductOperation.h.
namespace zek {

inline constexpr const char* kZEKProductSchemaSql = R"sql(
CREATE TABLE ZEK_ENTREPRENEURPROPERTY (
  NODECODE CHAR(2) NOT NULL,
  CODE     VARCHAR(4) NOT NULL,
  CNAME    VARCHAR(20),
  ENAME    VARCHAR(20),
  PRIMARY KEY (NODECODE, CODE)
);
CREATE TABLE ZEK_PRODUCTSALECLASS (
  NODECODE CHAR(2) NOT NULL,
  CODE     VARCHAR(4) NOT NULL,
  CNAME    VARCHAR(20),
  ENAME    VARCHAR(20),
  PRIMARY KEY (NODECODE, CODE)
);
CREATE TABLE ZEK_PRODUCTPROPERTY (
  NODECODE            CHAR(2) NOT NULL,
  PRODUCTPROPERTYCODE VARCHAR(4) NOT NULL,
  CNAME               VARCHAR(20),
  ENAME               VARCHAR(20),
  PRIMARY KEY (NODECODE, PRODUCTPROPERTYCODE)
);
-- ROLE "A": audits products (提交发布, 修改许可); "I": publishes them (发布演出).
CREATE TABLE ZEK_PRODUCT_OPERATOR (
  NODECODE CHAR(2) NOT NULL,
  USERCODE VARCHAR(20) NOT NULL,
  ROLE     CHAR(1) NOT NULL,
  PRIMARY KEY (NODECODE, USERCODE, ROLE)
);
CREATE INDEX ZEK_PRODUCT_STATUS ON ZEK_PRODUCT (NODECODE, STATUS, HAPPENTIME);
)sql";

}  // namespace zek
