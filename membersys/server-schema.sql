-- Tables of the application server that the member-system client reads through the SQL pipe.
-- Codes are stored unpadded.

-- Address of the member web service per node and address type (ZEKWBNCLIENT.LIC,
-- [WSDLCONFIGURE] ADDRESSTYPE, default 'G'). The client takes the first row it gets.
CREATE TABLE IF NOT EXISTS ZEK_SOAPSERVER_ADDRESS (
  ADDRESSID   INTEGER PRIMARY KEY,
  NODECODE    TEXT NOT NULL,
  ADDRESSTYPE TEXT NOT NULL DEFAULT 'G',
  WSDL_ADDR   TEXT NOT NULL DEFAULT '',
  SOAP_ADDR   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS ZEK_SOAPSERVER_ADDRESS_NODE ON ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE);

-- Identity (certificate) types of the member scheme per node.
CREATE TABLE IF NOT EXISTS ZEK_MEMBER_IDENTTYPE (
  NODECODE        TEXT    NOT NULL,
  IDENTTYPEID     INTEGER NOT NULL,
  IDENTTYPENAME   TEXT    NOT NULL,
  CERTIFICATETYPE TEXT    NOT NULL,
  PRIMARY KEY (NODECODE, IDENTTYPEID)
);

-- Demo rows (node '0001'): the member service on this machine, port 8001.
INSERT OR IGNORE INTO ZEK_SOAPSERVER_ADDRESS (ADDRESSID, NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES
  (1, '0001', 'G', 'http://127.0.0.1:8001/services/TicketManage?wsdl', 'http://127.0.0.1:8001/services/TicketManage'),
  (2, '0001', 'L', 'http://localhost:8001/services/TicketManage?wsdl', 'http://localhost:8001/services/TicketManage');

INSERT OR IGNORE INTO ZEK_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE) VALUES
  ('0001', 1, '身份证', '01'),
  ('0001', 2, '护照', '02'),
  ('0001', 3, '军官证', '03'),
  ('0001', 4, '港澳通行证', '04'),
  ('0001', 9, '其他', '99');
