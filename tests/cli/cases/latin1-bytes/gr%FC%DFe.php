<?php
include 'Müll.php';
?>
