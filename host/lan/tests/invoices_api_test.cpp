// /api/lan/invoices and /api/lan/invoices/:invoiceId through the real server on 127.0.0.1.

#include "lan/tests/data_api_fixture.hpp"

namespace quorix_telu::testing {
namespace {

// Every fallback in one document: repeated and nameless clients, invoices without a text id,
// amounts of every type, statuses outside the usual three.
const char* const kDocument = R"({
  "clients": [
    {"id": "c1", "fullName": "Amina"},
    {"id": "c1", "fullName": "Karim"},
    {"id": "c2", "fullName": ""},
    {"id": "c3", "fullName": null},
    {"fullName": "Nobody"},
    {"id": "", "fullName": "Sans identifiant"}
  ],
  "invoices": [
    {"id": "i1", "invoiceNumber": "FAC-2024-0001", "issueDate": "2024-01-05", "dueDate": "2024-02-05",
     "clientId": "c1", "total": 1200, "paidAmount": 200.5, "remainingAmount": 999.5,
     "paymentStatus": "partial", "lineItems": [{"qty": 2, "price": 600}], "zExtra": true},
    {"id": 7, "total": 10},
    "stray text",
    {"id": "", "total": "120", "remainingAmount": 0.0001, "dueDate": null, "paymentStatus": null},
    {"id": "inv é", "clientId": "c2", "remainingAmount": 0.00011, "dueDate": "", "paymentStatus": "PAID"},
    {"id": "i5", "clientId": "c3", "remainingAmount": 50, "paymentStatus": "paid", "total": 50.25},
    {"id": "i1", "invoiceNumber": "FAC-2024-0099", "clientId": "nobody", "remainingAmount": -3}
  ]
})";

const char* const kList =
    R"({"totalCount":5,"unpaidCount":3,"invoices":[)"
    R"({"id":"i1","invoiceNumber":"FAC-2024-0001","issueDate":"2024-01-05","dueDate":"2024-02-05","clientId":"c1","clientName":"Karim","total":1200.0,"paidAmount":200.5,"remainingAmount":999.5,"paymentStatus":"partial"},)"
    R"({"id":"","invoiceNumber":"","issueDate":"","dueDate":null,"clientId":"","clientName":"Sans identifiant","total":0.0,"paidAmount":0.0,"remainingAmount":0.0001,"paymentStatus":"unpaid"},)"
    R"({"id":"inv é","invoiceNumber":"","issueDate":"","dueDate":"","clientId":"c2","clientName":"","total":0.0,"paidAmount":0.0,"remainingAmount":0.00011,"paymentStatus":"PAID"},)"
    R"({"id":"i5","invoiceNumber":"","issueDate":"","dueDate":null,"clientId":"c3","clientName":"Client","total":50.25,"paidAmount":0.0,"remainingAmount":50.0,"paymentStatus":"paid"},)"
    R"({"id":"i1","invoiceNumber":"FAC-2024-0099","issueDate":"","dueDate":null,"clientId":"nobody","clientName":"Client","total":0.0,"paidAmount":0.0,"remainingAmount":-3.0,"paymentStatus":"unpaid"}]})";

TEST(LanInvoices, ListAppliesEveryFallbackInStoredOrder) {
  DataServer server;
  server.desktop_write(kDocument);
  auto reply = server.get("/api/lan/invoices");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.header("cache-control"), "no-store");  // client names and amounts
  EXPECT_EQ(reply.body, kList);
}

TEST(LanInvoices, DetailFindsTheFirstExactIdAfterDecoding) {
  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"/api/lan/invoices/i1", 200,
       R"({"invoice":{"clientId":"c1","dueDate":"2024-02-05","id":"i1","invoiceNumber":"FAC-2024-0001","issueDate":"2024-01-05","lineItems":[{"price":600,"qty":2}],"paidAmount":200.5,"paymentStatus":"partial","remainingAmount":999.5,"total":1200,"zExtra":true},"clientName":"Karim"})"},
      {"/api/lan/invoices/inv%20%C3%A9", 200,
       R"({"invoice":{"clientId":"c2","dueDate":"","id":"inv é","paymentStatus":"PAID","remainingAmount":0.00011},"clientName":""})"},
      {"/api/lan/invoices/I1", 404, ""},
      {"/api/lan/invoices/%20i1", 404, ""},
      {"/api/lan/invoices/7", 404, ""},
      {"/api/lan/invoices/missing", 404, ""},
  };
  DataServer server;
  server.desktop_write(kDocument);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto reply = server.get(c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    if (c.status == 200) {
      EXPECT_EQ(reply.header("cache-control"), "no-store");
    }
  }
}

TEST(LanInvoices, InvoiceWithoutClientIdNamesTheEmptyIdClientOnlyInTheList) {
  DataServer server;
  server.desktop_write(R"({"clients":[{"id":"","fullName":"Vide"}],"invoices":[{"id":"x"}]})");
  EXPECT_NE(server.get("/api/lan/invoices").body.find(R"("clientName":"Vide")"), std::string::npos);
  EXPECT_EQ(server.get("/api/lan/invoices/x").body, R"({"invoice":{"id":"x"},"clientName":"Client"})");
}

TEST(LanInvoices, DocumentsWithoutInvoicesGiveEmptyListsAnd404) {
  const char* const documents[] = {
      nullptr,  // nothing stored
      "[1,2]",
      R"({"invoices":{"id":"i1"}})",
      R"({"clients":{"c1":{"id":"c1"}},"invoices":[]})",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document ? document : "(no row)");
    DataServer server;
    if (document) server.desktop_write(document);
    auto list = server.get("/api/lan/invoices");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, R"({"totalCount":0,"unpaidCount":0,"invoices":[]})");
    EXPECT_EQ(server.get("/api/lan/invoices/i1").status, 404);
  }
}

TEST(LanInvoices, ClientsAsAnObjectLeaveEveryNameAtItsFallback) {
  DataServer server;
  server.desktop_write(R"({"clients":{"id":"c1","fullName":"A"},"invoices":[{"id":"i","clientId":"c1"}]})");
  EXPECT_NE(server.get("/api/lan/invoices").body.find(R"("clientName":"Client")"), std::string::npos);
  EXPECT_EQ(server.get("/api/lan/invoices/i").body, R"({"invoice":{"clientId":"c1","id":"i"},"clientName":"Client"})");
}

TEST(LanInvoices, RefusalsComeBeforeTheDocumentIsRead) {
  DataServer server;
  server.desktop_write("not json");
  EXPECT_EQ(server.get("/api/lan/invoices", false).status, 401);
  EXPECT_EQ(server.get("/api/lan/invoices/missing", false).status, 401);
  EXPECT_EQ(server.get("/api/lan/invoices").status, 500);
  EXPECT_EQ(server.get("/api/lan/invoices/i1").status, 500);

  auto bad_param = server.get("/api/lan/invoices/%FF", false);
  EXPECT_EQ(bad_param.status, 400);
  EXPECT_EQ(bad_param.body.rfind("Invalid URL: ", 0), 0u) << bad_param.body;
}

}  // namespace
}  // namespace quorix_telu::testing
