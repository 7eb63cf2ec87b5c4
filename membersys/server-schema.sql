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

-- Demo rows (node '01'): the member service on this machine, port 8001.
INSERT OR IGNORE INTO ZEK_SOAPSERVER_ADDRESS (ADDRESSID, NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES
  (1, '01', 'G', 'http://127.0.0.1:8001/services/TicketManage?wsdl', 'http://127.0.0.1:8001/services/TicketManage'),
  (2, '01', 'L', 'http://localhost:8001/services/TicketManage?wsdl', 'http://localhost:8001/services/TicketManage');

INSERT OR IGNORE INTO ZEK_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE) VALUES
  ('01', 1, '身份证', '01'),
  ('01', 2, '护照', '02'),
  ('01', 3, '军官证', '03'),
  ('01', 4, '港澳通行证', '04'),
  ('01', 9, '其他', '99');
