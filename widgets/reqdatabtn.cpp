#include "reqdatabtn.h"

ReqDataBtn::ReqDataBtn(const QString &name, QWidget *parent) : SelectedWidget(parent), ui(nullptr), m_name(name) {}
ReqDataBtn::~ReqDataBtn() = default;
QString ReqDataBtn::name() const { return m_name; }
