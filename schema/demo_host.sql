-- Demo rows for the host POS database of a small Mexican restaurant.
-- Load after host.sql into a fresh database. Recent tickets and adjustments are dated from
-- CURDATE(), so the sales upload's date marker (a year back on a first start) picks them up.
SET NAMES utf8mb4;

-- Customers already brought from the platform (Clave = id_cliente); 4, 7, 8, 10 and 13 are still
-- to be imported. Customer 9's card was replaced on the platform; 2 kept an old card here.
INSERT INTO clientes (Clave, Nombre, ClaveAdicional, Telefono1, Telefono2, Calle, NumExterior, NumInterior, Colonia,
                      Localidad, Estado, CP, FechaRegistro, Puntos) VALUES
('1', 'JOSÉ PEÑA RAMÍREZ', '7001000000011', '33 3615 2040', '33 1234 5678', 'AV. CHAPULTEPEC', '480', '',
    'AMERICANA', 'GUADALAJARA', 'JALISCO', '44160', '2025-03-14', 15.00),
('2', 'MARÍA DE LA LUZ HERNÁNDEZ ÁVILA', '7001000000003', '', '33 2345 6789', 'CALLE MORELOS', '1120', 'B',
    'CENTRO', 'GUADALAJARA', 'JALISCO', '44100', '2025-04-02', 128.50),
('3', 'PATRICK O''BRIEN', '7001000000037', '', '33 3456 7890', 'AV. LÓPEZ MATEOS SUR', '2375', 'LOCAL 4',
    'CD. DEL SOL', 'ZAPOPAN', 'JALISCO', '45050', '2025-06-21', 22.00),
('5', 'ÁNGEL MUÑOZ IBÁÑEZ', '7001000000052', '', '55 5512 3344', 'INSURGENTES SUR', '1605', '3ER PISO',
    'SAN JOSÉ INSURGENTES', 'BENITO JUÁREZ', 'CIUDAD DE MÉXICO', '03900', '2025-09-30', 60.00),
('6', 'XIMENA GÜEMES NÚÑEZ', '7001000000060', '33 3817 0099', '33 4567 8901', 'CALLE HIDALGO', '77', '',
    'EL REFUGIO', 'TONALÁ', 'JALISCO', '45400', '2025-11-11', 35.00),
('9', 'SOFÍA CASTAÑEDA OROPEZA', '7001000000077', '33 3641 5566', '', 'AV. PATRIA', '600', 'INT. 12',
    'JARDINES UNIVERSIDAD', 'ZAPOPAN', 'JALISCO', '45110', '2026-05-01', 0.00),
('11', 'FERNANDA RUÍZ LOZANO', '7001000000110', '', '33 8901 2345', 'CALLE LIBERTAD', '1800', '', 'AMERICANA',
    'GUADALAJARA', 'JALISCO', '44160', CURDATE() - INTERVAL 20 DAY, 0.00),
('12', 'ÓSCAR VELÁZQUEZ TRÉVIÑO', '7001000000128', '', '33 9012 3456', 'AV. GUADALUPE', '5120', '',
    'JARDINES DE GUADALUPE', 'ZAPOPAN', 'JALISCO', '45030', CURDATE() - INTERVAL 9 DAY, 0.00),
('14', 'RAMÓN PEÑA O''CONNOR', '7001000000144', '33 3344 5566', '', 'AV. MÉXICO', '2740', '', 'LADRÓN DE GUEVARA',
    'GUADALAJARA', 'JALISCO', '44680', CURDATE() - INTERVAL 1 DAY, 0.00),
-- A walk-in account of the host only, whose key is not a platform id.
('MOSTRADOR', 'PÚBLICO EN GENERAL', NULL, '', '', '', '', '', '', '', '', '', '2024-01-01', 0.00);

-- Old coupons from promotions read before; the recent tickets below used two of them.
INSERT INTO cupones (Id, IdRemoto, Codigo, Descripcion, Tipo, FactorDePuntos, puntos, Descuento, InicioPromocion,
                     FinPromocion) VALUES
(1, 1, '2XMARTES', 'PUNTOS DOBLES LOS MARTES', 'P', 2, 0, 0, '2026-01-01', '2026-12-31'),
(2, 3, 'COMBOTACO', 'TACO TUESDAY: DOBLE PUNTOS Y 10% DE DESCUENTO', 'A', 2, 0, 10, '2026-06-01', '2026-12-31'),
(3, 90, 'VERANO25', 'VERANO: 25 PUNTOS', 'P', 0, 25, 0, '2025-06-01', '2025-08-31'),
(4, 91, 'DESC10', '10% EN LA CENA', 'D', 0, 0, 10, NULL, NULL);

-- Recent sales: with points earned, with points spent, with both, with a coupon, without a
-- customer, with a customer that is not a platform id, and with neither points nor spending.
INSERT INTO tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) VALUES
(1001, '2026-06-10', '14:22:05', '1', 450.00, 'CAJERO1', 45.00, 0, 0),
(2101, CURDATE() - INTERVAL 6 DAY, '13:35:10', '1', 385.50, 'CAJERO1', 38.55, 0, 0),
(2102, CURDATE() - INTERVAL 6 DAY, '14:02:47', '', 210.00, 'CAJERO1', 0, 0, 0),
(2103, CURDATE() - INTERVAL 5 DAY, '15:10:00', '2', 1240.00, 'CAJERO2', 248.00, 0, 1),
(2104, CURDATE() - INTERVAL 5 DAY, '20:45:30', '3', 560.00, 'CAJERO2', 0, 22.00, 0),
(2105, CURDATE() - INTERVAL 4 DAY, '13:15:00', '5', 2150.75, 'CAJERO1', 215.08, 60.00, 0),
(2106, CURDATE() - INTERVAL 3 DAY, '14:40:12', '6', 489.00, 'CAJERO2', 97.80, 0, 2),
(2107, CURDATE() - INTERVAL 3 DAY, '21:05:55', 'MOSTRADOR', 175.00, 'CAJERO2', 17.50, 0, 0),
(2108, CURDATE() - INTERVAL 2 DAY, '12:58:03', '11', 12345.60, 'GERENTE', 1234.56, 0, 0),
(2109, CURDATE() - INTERVAL 1 DAY, '19:30:00', '12', 320.00, 'CAJERO1', 32.00, 0, 0),
(2110, CURDATE() - INTERVAL 1 DAY, '20:10:20', '14', 95.00, 'CAJERO1', 0, 0, 0),
(2111, CURDATE(), '09:05:00', '9', 150.00, 'CAJERO2', 15.00, 0, 0);

-- The point statement: the entries of the tickets above and manual adjustments (Ticket=0).
INSERT INTO edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) VALUES
('1', 'TICKET 1001', '2026-06-10', '14:22:05', 45.00, 0, 'CAJERO1', 1001),
('1', 'TICKET 2101', CURDATE() - INTERVAL 6 DAY, '13:35:10', 38.55, 0, 'CAJERO1', 2101),
('2', 'TICKET 2103', CURDATE() - INTERVAL 5 DAY, '15:10:00', 248.00, 0, 'CAJERO2', 2103),
('3', 'TICKET 2104', CURDATE() - INTERVAL 5 DAY, '20:45:30', 0, 22.00, 'CAJERO2', 2104),
('5', 'TICKET 2105', CURDATE() - INTERVAL 4 DAY, '13:15:00', 215.08, 60.00, 'CAJERO1', 2105),
('6', 'TICKET 2106', CURDATE() - INTERVAL 3 DAY, '14:40:12', 97.80, 0, 'CAJERO2', 2106),
('1', 'Cortesía: queja por tiempo de espera', CURDATE() - INTERVAL 5 DAY, '16:20:00', 20.00, 0, 'GERENTE', 0),
('3', 'Ajuste: reseña de O''Brien en redes', CURDATE() - INTERVAL 4 DAY, '11:00:00', 10.00, 0, 'GERENTE', 0),
('5', 'Corrección: puntos cargados dos veces', CURDATE() - INTERVAL 2 DAY, '18:30:45', 0, 15.00, 'GERENTE', 0),
('9', 'Cambio de tarjeta "extraviada"', CURDATE() - INTERVAL 1 DAY, '10:10:10', 5.00, 0, 'SUPERVISOR', 0);

-- A dozen dishes; their points percentage is set by "Porcentaje de puntos para productos".
INSERT INTO productos (Clave, Descripcion, Precio, Puntos) VALUES
('TAC-PAS', 'TACOS AL PASTOR (ORDEN DE 5)', 95.00, 10),
('TAC-SUA', 'TACOS DE SUADERO (ORDEN DE 5)', 105.00, 10),
('ENCH-VER', 'ENCHILADAS VERDES DE POLLO', 145.00, 10),
('MOLE-POB', 'MOLE POBLANO CON ARROZ', 189.00, 10),
('CHIL-NOG', 'CHILE EN NOGADA', 245.00, 5),
('POZ-ROJ', 'POZOLE ROJO GRANDE', 160.00, 10),
('TORTA-AH', 'TORTA AHOGADA', 110.00, 10),
('CHIL-QUI', 'CHILAQUILES ROJOS CON HUEVO', 125.00, 10),
('GUAC', 'GUACAMOLE CON TOTOPOS', 89.00, 0),
('AGUA-JAM', 'AGUA DE JAMAICA (1 L)', 45.00, 0),
('CAFE-OLL', 'CAFÉ DE OLLA', 38.00, 0),
('FLAN', 'FLAN NAPOLITANO', 65.00, 5);
