-- A data file of the current version with one company, a licence, a deposit and its dates.
INSERT INTO Companys (ID, GUID, YearInfo, LegalForm, Name, HoldingTitle, DirectorSurname, DirectorName,
  DirectorMiddle, ContactPersSurname, ContactPersName, ContactPersMiddle, ContactPersJob,
  ContactPersCityCode, ContactPersPhone, PostalCity, PostalIndex, PostalStreet, PostalHouse, kodOKPO)
  VALUES (1, '{0D3C1B2A-0000-4000-8000-000000000001}', 2023, 'ООО', 'Ромашка', 'Нет', 'Иванов', 'Иван',
  'Иванович', 'Петрова', 'Анна', 'Сергеевна', 'Геолог', '3452', '123456', 'Тюмень', '625000', 'Ленина',
  '1', '12345678');
INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Name, Series, Number, Type, DateBegin, DateEnd)
  VALUES (1, 1, 72, 'ТЮМ12345НЭ', 'Ромашкинский участок', 'ТЮМ', '12345', 'НЭ', '2015-03-01', '2040-03-01');
INSERT INTO DepositInfo (ID, ID_License, Name, DatePlan, DateFact, SortOrder)
  VALUES (1, 1, 'Ромашкинское', '2018-01-01', '2019-06-30', 1);
